/*
 * Creates and writes files for the page, limited to paths that were added to the scope. The create
 * command checks the path, opens the file and stores it in the resource table; its answer is the
 * id that write expects. Write does not check the scope again, because an OpenFile is made only
 * after that check. The scope and each open file have their own mutex.
 */
#include "file_plugin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base64.h"

namespace vantrel {
namespace {

// Owns one descriptor; -1 means closed. The mutex keeps a close from landing in the middle of a
// write, where the descriptor number could already belong to another file.
class OpenFile final : public Resource {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  Status write_all(const std::vector<unsigned char>& bytes) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return Status::failure("the file is closed");
    std::size_t done = 0;
    // One write may take only part of the bytes: if 4 of 10 are taken, the next round sends 6 from
    // offset 4. A signal before any byte was written just retries. On an error, the bytes written
    // so far stay in the file.
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Status::failure(std::string("failed to write the file: ") + std::strerror(errno));
      done += static_cast<std::size_t>(n);
    }
    return Status::success();
  }

  Status close() override {
    std::lock_guard lock(mutex_);
    const int fd = fd_;
    // Cleared before the result is known, so neither a second close nor the destructor closes the
    // number again, even after a failure. Closing twice succeeds.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0)
      return Status::failure(std::string("failed to close the file: ") + std::strerror(errno));
    return Status::success();
  }

 private:
  std::mutex mutex_;
  int fd_;
};

}  // namespace

std::string FileScope::normalize(std::string_view path) {
  const std::filesystem::path p(path);
  if (!p.is_absolute()) return {};
  // Works on the text alone, so the file need not exist yet: "/a/b/../c.txt" becomes "/a/c.txt".
  return p.lexically_normal().string();
}

void FileScope::allow(std::string_view path) {
  const std::string normal = normalize(path);
  if (normal.empty()) return;
  std::lock_guard lock(mutex_);
  paths_.insert(normal);
}

bool FileScope::allows(std::string_view path) const {
  // Both allow and allows normalize, so different spellings of one path compare equal. A relative
  // path becomes empty and is refused.
  const std::string normal = normalize(path);
  std::lock_guard lock(mutex_);
  return !normal.empty() && paths_.contains(normal);
}

FilePlugin::FilePlugin(FileScope& scope, ResourceTable& resources) : TablePlugin("file") {
  add("create", [&scope, &resources](CommandCall& call, const Args& args) {
    const std::string path = args.text("path");
    if (!scope.allows(path)) {
      call.reply(Outcome::reject("forbidden path: " + path + " is not in the scope of the file plug-in"));
      return;
    }
    // Opens the normalized text that the scope check compared, not the caller's spelling. An
    // existing file is emptied, the umask narrows the mode, and O_CLOEXEC keeps the descriptor out
    // of programs the host starts.
    const int fd = ::open(FileScope::normalize(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      call.reply(Outcome::reject("failed to create " + path + ": " + std::strerror(errno)));
      return;
    }
    call.reply(Outcome::resolve(resources.add(std::make_shared<OpenFile>(fd))));
  });
  add("write", [&resources](CommandCall& call, const Args& args) {
    const auto file = resources.get<OpenFile>(args.id("rid"));
    if (!file) {
      call.reply(Outcome::reject("no open file with id " + std::to_string(args.id("rid"))));
      return;
    }
    const auto bytes = base64_decode(args.text("data"));
    // The dereference below relies on fail not returning.
    if (!bytes) args.fail("data", "Base64 text");
    const Status status = file->write_all(*bytes);
    call.reply(status.ok() ? Outcome::resolve() : Outcome::reject(status.message()));
  });
}

}  // namespace vantrel

// vantrel-embed: compresses every file of a folder into one blob and writes a C++ source with a
// perfect-hash table over the paths. The blob is pulled in with .incbin so the compiler never sees
// the bytes; both outputs are rewritten only when their content changes.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "perfect_hash.h"
#include "script_hashes.h"

namespace fs = std::filesystem;
using namespace vantrel::embed;

namespace {

struct Options {
  fs::path input;
  fs::path output_dir;
  std::string name;
  int quality = 9;
  std::vector<std::string> required;
};

struct InputFile {
  std::string path;  // "/" + path relative to the input folder
  std::string bytes;
  std::string compressed;
};

[[noreturn]] void usage() {
  std::cerr << "usage: vantrel-embed --input DIR --output-dir DIR --name IDENT [--quality 0-11] "
               "[--require /PATH]...\n";
  std::exit(2);
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) usage();
    const std::string value = argv[++i];
    if (arg == "--input")
      options.input = value;
    else if (arg == "--output-dir")
      options.output_dir = value;
    else if (arg == "--name")
      options.name = value;
    else if (arg == "--quality")
      options.quality = std::stoi(value);
    else if (arg == "--require")
      options.required.push_back(value);
    else
      usage();
  }
  const bool identifier =
      !options.name.empty() && std::all_of(options.name.begin(), options.name.end(),
                                           [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
  if (options.input.empty() || options.output_dir.empty() || !identifier || options.quality < 0 ||
      options.quality > 11) {
    usage();
  }
  return options;
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_if_changed(const fs::path& path, const std::string& content) {
  std::error_code ignored;
  if (fs::exists(path, ignored) && read_whole(path) == content) return;
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

std::vector<InputFile> collect(const fs::path& root) {
  if (!fs::is_directory(root)) throw std::runtime_error(root.string() + " is not a folder");
  std::vector<InputFile> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    files.push_back({"/" + fs::relative(item.path(), root).generic_string(), read_whole(item.path()), {}});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return files;
}

void compress_all(std::vector<InputFile>& files, int quality) {
  const unsigned workers = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 8));
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&files, quality, w, workers] {
      for (std::size_t i = w; i < files.size(); i += workers) {
        auto& file = files[i];
        std::size_t size = BrotliEncoderMaxCompressedSize(file.bytes.size());
        if (size == 0) size = file.bytes.size() + 1024;
        file.compressed.resize(size);
        if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, file.bytes.size(),
                                   reinterpret_cast<const uint8_t*>(file.bytes.data()), &size,
                                   reinterpret_cast<uint8_t*>(file.compressed.data()))) {
          file.compressed.clear();
          continue;
        }
        file.compressed.resize(size);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& file : files) {
    if (file.compressed.empty()) throw std::runtime_error("brotli failed on " + file.path);
  }
}

// A C++ string literal that survives any byte: octal escapes for everything unusual.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string assembler_string(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += "\\\\";
    out += c;
  }
  return out;
}

std::string emit_source(const Options& options, const std::vector<InputFile>& files, const PerfectHash& hash,
                        const std::vector<std::string>& script_hashes,
                        const std::vector<std::string>& inline_hashes, const fs::path& blob_path,
                        const std::string& blob_digest) {
  const std::string symbol = "vantrel_embedded_blob_" + options.name;
  std::ostringstream out;
  out << "// Generated by vantrel-embed from " << options.input.generic_string() << "; do not edit.\n"
      << "// Blob digest " << blob_digest << "\n"
      << "#include \"embedded_files.h\"\n\n"
      << "__asm__(\".section .rodata\\n.balign 16\\n"
      << symbol << ":\\n.incbin \\\"" << assembler_string(fs::absolute(blob_path).string())
      << "\\\"\\n.byte 0\\n.previous\\n\");\n"
      << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
      << "namespace vantrel::embedded_tables {\nnamespace {\n\nusing vantrel::embedded::FileEntry;\n\n";
  std::vector<const InputFile*> slots(files.size());
  std::vector<std::size_t> offsets(files.size());
  std::size_t offset = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    slots[hash.slot_of_key[i]] = &files[i];
    offsets[i] = offset;
    offset += files[i].compressed.size();
  }
  out << "constexpr FileEntry kSlots[] = {\n";
  for (const InputFile* file : slots) {
    const auto index = static_cast<std::size_t>(file - files.data());
    out << "    {" << literal(file->path) << ", " << offsets[index] << "u, " << file->compressed.size()
        << "u},\n";
  }
  if (slots.empty()) out << "    {\"\", 0u, 0u},\n";
  out << "};\n\nconstexpr std::uint32_t kDisplacements[] = {";
  for (auto d : hash.displacements) out << d << "u, ";
  if (hash.displacements.empty()) out << "0u";
  out << "};\n\n";
  const auto emit_list = [&out](const char* name, const std::vector<std::string>& items) {
    out << "constexpr std::string_view " << name << "[] = {";
    for (const auto& item : items) out << literal(item) << ", ";
    if (items.empty()) out << "\"\"";
    out << "};\n";
  };
  emit_list("kScriptHashes", script_hashes);
  emit_list("kInlineScriptHashes", inline_hashes);
  out << "\n}  // namespace\n\nconst vantrel::embedded::Table& " << options.name << "() {\n"
      << "  static const vantrel::embedded::Table table{\n"
      << "      " << symbol << ",\n"
      << "      std::span<const FileEntry>(kSlots, " << files.size() << "),\n"
      << "      std::span<const std::uint32_t>(kDisplacements, " << hash.displacements.size() << "),\n"
      << "      std::span<const std::string_view>(kScriptHashes, " << script_hashes.size() << "),\n"
      << "      std::span<const std::string_view>(kInlineScriptHashes, " << inline_hashes.size() << "),\n"
      << "  };\n  return table;\n}\n\n}  // namespace vantrel::embedded_tables\n";
  return out.str();
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parse_options(argc, argv);
    std::vector<InputFile> files = collect(options.input);
    for (const auto& required : options.required) {
      if (std::none_of(files.begin(), files.end(), [&](const auto& f) { return f.path == required; })) {
        throw std::runtime_error(options.input.string() + " has no " + required +
                                 ": build the interface first (npx vite build --mode desktop)");
      }
    }
    compress_all(files, options.quality);

    std::vector<std::string> paths, script_hashes, inline_hashes;
    std::string blob;
    for (const auto& file : files) {
      paths.push_back(file.path);
      blob += file.compressed;
      if (ends_with(file.path, ".js") || ends_with(file.path, ".mjs")) {
        script_hashes.push_back(csp_hash_source(file.bytes));
      }
      if (ends_with(file.path, ".html")) {
        for (const auto& script : inline_scripts(file.bytes))
          inline_hashes.push_back(csp_hash_source(script));
      }
    }
    if (blob.size() > 0xffffffffu) throw std::runtime_error("embedded files exceed 4 GiB");
    std::sort(script_hashes.begin(), script_hashes.end());
    std::sort(inline_hashes.begin(), inline_hashes.end());
    const PerfectHash hash = build_perfect_hash(paths);

    fs::create_directories(options.output_dir);
    const fs::path blob_path = options.output_dir / (options.name + ".bin");
    write_if_changed(blob_path, blob);
    write_if_changed(
        options.output_dir / (options.name + ".cpp"),
        emit_source(options, files, hash, script_hashes, inline_hashes, blob_path, csp_hash_source(blob)));
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "vantrel-embed: " << error.what() << "\n";
    return 1;
  }
}

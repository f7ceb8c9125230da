/*
 * Maps ids to shared resources under a mutex, and closes them only after they have left the map
 * and the lock is released. A slow close therefore holds up no other user of the table.
 */
#include "resource_table.h"

namespace vantrel {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // Ids count up from 1, and closing one does not free its number for the next add.
  const std::uint32_t id = next_id_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

Status ResourceTable::close(std::uint32_t id) {
  std::shared_ptr<Resource> resource;
  {
    std::lock_guard lock(mutex_);
    const auto found = resources_.find(id);
    if (found == resources_.end()) return Status::failure("no resource with id " + std::to_string(id));
    resource = std::move(found->second);
    resources_.erase(found);
  }
  return resource->close();
}

void ResourceTable::close_all() {
  std::map<std::uint32_t, std::shared_ptr<Resource>> resources;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the table in one step; a resource added afterwards is not closed here.
    resources.swap(resources_);
  }
  for (const auto& [id, resource] : resources) (void)resource->close();
}

ResourcesPlugin::ResourcesPlugin(ResourceTable& table) : TablePlugin("resources") {
  add("close", [&table](CommandCall& call, const Args& args) {
    const Status status = table.close(args.id("rid"));
    call.reply(status.ok() ? Outcome::resolve() : Outcome::reject(status.message()));
  });
}

}  // namespace vantrel

/*
 * Turns the arguments of the save command into dialog options, shows the native dialog and answers
 * from its callback. The callback owns the moved reply but only refers to the file scope, so the
 * scope must outlive a pending dialog. A cancelled dialog resolves without a value and leaves the
 * scope as it was.
 */
#include "dialog_plugin.h"

namespace vantrel {
namespace {

// An absent list gives no filters; a malformed entry is reported through args.fail rather than
// dropped.
std::vector<DialogFilter> parse_filters(const Args& args) {
  std::vector<DialogFilter> filters;
  const Json* value = args.optional("filters");
  if (value == nullptr) return filters;
  const auto bad = [&args]() { args.fail("filters", "a list of {name, extensions: [text]}"); };
  if (!value->is_array()) bad();
  for (const auto& item : *value) {
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string() ||
        !item.contains("extensions") || !item["extensions"].is_array()) {
      bad();
    }
    DialogFilter filter{item["name"].get<std::string>(), {}};
    for (const auto& extension : item["extensions"]) {
      if (!extension.is_string()) bad();
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

DialogPlugin::DialogPlugin(SaveDialog& dialog, FileScope& scope) : TablePlugin("dialog") {
  add("save", [&dialog, &scope](CommandCall& call, const Args& args) {
    // The arguments are read before the reply is moved out, so a bad one is reported while the
    // call still holds its reply.
    SaveDialogOptions options{args.optional_text("title"), args.optional_text("defaultPath"),
                              parse_filters(args)};
    dialog.show_save(options, [&scope, reply = std::move(call.reply)](std::optional<std::string> picked) {
      if (!picked) {
        reply(Outcome::resolve());
        return;
      }
      // Widen the scope first: the page may send file:create as soon as it has the answer, and
      // that command checks the scope.
      scope.allow(*picked);
      reply(Outcome::resolve(*picked));
    });
  });
}

}  // namespace vantrel

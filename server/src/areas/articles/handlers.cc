#include "areas/articles/handlers.h"

namespace peer::areas {

void add_articles_handlers(service::Handlers& /*handlers*/) {}

}  // namespace peer::areas

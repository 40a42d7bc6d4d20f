#include "EmbeddedResources.h"

namespace orvane::resources
{
// in progress
EmbeddedResource findResource (std::string_view) noexcept { return {}; }
} // namespace orvane::resources

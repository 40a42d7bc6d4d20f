/*
 * Builds a name-to-bytes table by including the embedded-file list twice under different macro
 * definitions. The first pass declares each file's data and size symbols; the second makes one
 * entry per file. Lookup is a linear scan by exact name.
 */
#include "EmbeddedResources.h"

#include <cstddef>

#define TARN_EMBEDDED_FILE(name, symbol)         \
 extern "C" const unsigned char symbol##_data[]; \
 extern "C" const std::size_t symbol##_size;
#include "tarn_resources_embedded.inc"
#undef TARN_EMBEDDED_FILE

namespace orvane::resources
{
namespace
{
struct Entry
{
    std::string_view name;
    const unsigned char* data;
    const std::size_t* size;
};

constexpr Entry entries[] {
// The size symbol is defined elsewhere, so its value cannot be read in a constant expression, but
// its address can. The entry therefore keeps a pointer to it.
#define TARN_EMBEDDED_FILE(name, symbol) { #name, symbol##_data, &symbol##_size },
#include "tarn_resources_embedded.inc"
#undef TARN_EMBEDDED_FILE
};
} // namespace

EmbeddedResource findResource (std::string_view name) noexcept
{
    for (const auto& entry : entries)
        if (entry.name == name)
            return { entry.data, *entry.size };
    // An unknown name returns a null pointer with size 0, which empty() reports.
    return {};
}

} // namespace orvane::resources

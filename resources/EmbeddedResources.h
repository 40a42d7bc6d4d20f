#pragma once

#include <cstddef>
#include <string_view>

namespace orvane::resources
{

// One file compiled into the module.
struct EmbeddedResource
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;

    bool empty() const noexcept { return data == nullptr || size == 0; }
};

// Looks an embedded file up by its resource name, for example "tarn_surface_albedo_png",
// "tarn_m_body_light_inner_left_png", "tarn_wordmark_png", "jetbrains_mono_extrabold_ttf" or
// "jetbrains_mono_nl_thin_ttf". Unknown names give an empty resource.
EmbeddedResource findResource (std::string_view name) noexcept;

} // namespace orvane::resources

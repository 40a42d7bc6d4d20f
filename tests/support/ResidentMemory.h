#pragma once

#include <cstddef>

namespace tarn::test
{

// Resident memory of this process in bytes.
size_t residentBytes();

} // namespace tarn::test

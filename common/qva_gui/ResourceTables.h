#pragma once

namespace QVA
{
// Looks a resource of the product's table up by its identifier ("KnobGain_png"); sets the size
// and returns the bytes, or sets 0 and returns null for an unknown name. Provided by the product.
const char* getPluginResource(const char* resourceName, int& dataSizeInBytes);

// The same lookup in the shared layer's own table (banner, settings button, fonts).
const char* getCommonResource(const char* resourceName, int& dataSizeInBytes);
} // namespace QVA

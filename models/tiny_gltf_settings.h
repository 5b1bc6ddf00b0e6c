// tinygltf (Debian's libtinygltf-dev) as the glTF export and import use it: no image decoding or
// encoding of its own (the skins go out as PNG bytes made by the program's PNG writer and come in
// as bytes for its picture loaders) and no images read from files by the library. Its
// implementation is compiled once, in gltf_export.cpp, which defines TINYGLTF_IMPLEMENTATION
// before including this; both files are kept out of the unity batches (its macros stay there).
#pragma once

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <tiny_gltf.h>

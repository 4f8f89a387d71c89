#pragma once

// Everything is built with hidden visibility; what one library offers another
// is marked with KY_EXPORT. The same mark serves both sides of an ELF link.
#define KY_EXPORT __attribute__((visibility("default")))
#define KY_HIDDEN __attribute__((visibility("hidden")))

#pragma once

// The node library's own entries are exported; everything else it holds
// stays hidden, like the rest of the tree.

#define QUOVAN_NODE_EXPORT __attribute__((visibility("default")))

namespace v8
{
class Isolate;
}

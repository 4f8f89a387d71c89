#pragma once

// The owner's side of the bridge: the console thread feeding the tag child,
// and the listening port 29100 shared by the HTTP child and the tag child.

namespace conbridge
{
// Once per process. Without the port (taken, say) the ring still drains.
void StartBridgeServer();
}

#pragma once
// Stops the virtual camera's producer threads before the process's exit handlers tear down
// what they use. OpenCV builds its codec table on first use, after the caller's own statics,
// so exit destroys the table before a global sensor releases its nodes; a producer still
// decoding then reads freed memory. The hook is registered after the table exists, so it runs
// before the table's destruction.

class VirtualDepthNode;

// Called by a node while it is alive; the node's producer is stopped at exit.
void stopAtExit(VirtualDepthNode* node);
// Called first in the node's destructor; once it returns, exit no longer touches the node.
void forgetAtExit(VirtualDepthNode* node);

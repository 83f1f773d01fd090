// The node dump: the running scene's tree as JSON, with what each node shows.
#pragma once

#include <string>

namespace pn {
class Node;
}

namespace player {
std::string dumpNodeTree(pn::Node* root);
}

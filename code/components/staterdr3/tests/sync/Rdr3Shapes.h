#pragma once

// The rdr3 tree shapes typed from the shape lists, independently of the
// declarations: names where the lists name a node class, "node" for the
// unnamed nodes of the ped, player and type 0 and 21 trees.

#include "TreeModel.h"

namespace sync_test
{
Shape Rdr3TreeShape(int entityType);
}

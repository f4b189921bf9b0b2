#include "graphics/layer_table.h"

// Umbrella header of the foundation layer.
#pragma once

#include "foundation/KString.h"
#include "foundation/KTime.h"

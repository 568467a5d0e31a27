// Umbrella header of the foundation layer.
#pragma once

#include "foundation/KBaseArray.h"
#include "foundation/KArray.h"
#include "foundation/KStringMap.h"
#include "foundation/KIntMap.h"
#include "foundation/KString.h"
#include "foundation/KStringList.h"
#include "foundation/KError.h"
#include "foundation/KTime.h"

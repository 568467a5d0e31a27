// Umbrella header of the platform layer.
#pragma once

#include "platform/KCFormat.h"
#include "platform/KComputerName.h"
#include "platform/KCriticalSection.h"
#include "platform/KFileSystem.h"
#include "platform/KTextEncoding.h"

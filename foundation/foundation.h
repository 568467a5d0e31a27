// Umbrella header of the foundation layer.
#pragma once

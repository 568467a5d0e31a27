// The library's limit constants: plus and minus infinity as a double, a three- and a
// four-component vector and a 4x4 matrix. Infinity is the library's value for "no bound".
#pragma once

#include "foundation/KFbxMatrix.h"
#include "foundation/KFbxVector3.h"
#include "foundation/KFbxVector4.h"

#include <limits>

// Constant-initialised: they hold their values before any static initialiser of the library
// runs, and never change.
inline constexpr double KDoublePlusInfinity = std::numeric_limits<double>::infinity();
inline constexpr double KDoubleMinusInfinity = -std::numeric_limits<double>::infinity();

inline constexpr KFbxVector3 KVector3PlusInfinity(KDoublePlusInfinity, KDoublePlusInfinity,
                                                  KDoublePlusInfinity);
inline constexpr KFbxVector3 KVector3MinusInfinity(KDoubleMinusInfinity, KDoubleMinusInfinity,
                                                   KDoubleMinusInfinity);

inline constexpr KFbxVector4 KVector4PlusInfinity(KDoublePlusInfinity, KDoublePlusInfinity,
                                                  KDoublePlusInfinity, KDoublePlusInfinity);
inline constexpr KFbxVector4 KVector4MinusInfinity(KDoubleMinusInfinity, KDoubleMinusInfinity,
                                                   KDoubleMinusInfinity, KDoubleMinusInfinity);

inline constexpr KFbxMatrix KMatrixPlusInfinity(KVector4PlusInfinity, KVector4PlusInfinity,
                                                KVector4PlusInfinity, KVector4PlusInfinity);
inline constexpr KFbxMatrix KMatrixMinusInfinity(KVector4MinusInfinity, KVector4MinusInfinity,
                                                 KVector4MinusInfinity, KVector4MinusInfinity);

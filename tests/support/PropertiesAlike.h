// Test support: whether two properties give the same answers.
#pragma once

#include <gtest/gtest.h>

#include "foundation/KFbxVector4.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KString.h"
#include "foundation/KTime.h"

namespace testsupport {

// Two properties answer alike: name, type, flags, limits, values as numbers, text, time and vector,
// and whether an object owns them.
inline void ExpectPropertiesAlike(KProperty* made, KProperty* row) {
    // A failed ASSERT returns from this function at once, so a null pointer or a differing number
    // of values stops the comparison before anything relies on it, while an EXPECT records its
    // failure and goes on. The caller continues either way.
    ASSERT_NE(nullptr, made);
    ASSERT_NE(nullptr, row);
    SCOPED_TRACE(made->GetName());
    EXPECT_STREQ(made->GetName(), row->GetName());
    EXPECT_EQ(made->GetDataTypeCode(), row->GetDataTypeCode());
    EXPECT_EQ(made->GetDataType(), row->GetDataType());
    EXPECT_EQ(made->GetDef().GetFlags(), row->GetDef().GetFlags());
    EXPECT_EQ(made->GetFlags(), row->GetFlags());
    EXPECT_EQ(made->GetMinimum(), row->GetMinimum());
    EXPECT_EQ(made->GetMaximum(), row->GetMaximum());
    double madeValues[4] = {};
    double rowValues[4] = {};
    const int count = made->GetValues(madeValues, 4);
    ASSERT_EQ(count, row->GetValues(rowValues, 4));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(madeValues[i], rowValues[i]);
    }
    // The answer of Get is compared as well as the converted value, so two properties that both
    // refuse the conversion agree as long as their outputs do.
    KString madeText;
    KString rowText;
    EXPECT_EQ(made->Get(madeText), row->Get(rowText));
    EXPECT_STREQ(madeText.Buffer(), rowText.Buffer());
    KTime madeTime;
    KTime rowTime;
    EXPECT_EQ(made->Get(madeTime), row->Get(rowTime));
    EXPECT_EQ(madeTime.Get(), rowTime.Get());
    KFbxVector4 madeVector;
    KFbxVector4 rowVector;
    EXPECT_EQ(made->Get(madeVector), row->Get(rowVector));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(madeVector[i], rowVector[i]);
    }
    // The two may belong to different objects, so having an owner is compared and not which object
    // it is.
    EXPECT_EQ(made->GetOwnerObject() != nullptr, row->GetOwnerObject() != nullptr);
}

}  // namespace testsupport

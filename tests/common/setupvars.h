#pragma once
// A variable put on the SETUP page by a BMI window's test: 16 bits, read at
// every level, named after its handle, with `further` further handles of a
// composite value.

#include "dictionary/datapool.h"
#include "model/bmivar.h"

#include <QString>

#include <memory>

namespace tarvo::test {

inline BmiVarPtr AddSetupVar(int handle, int further = 0)
{
    auto v = std::make_shared<clsBMIvar>();
    v->BMIvarHandle = handle;
    v->BMIvarNhandle = std::int16_t(further);
    v->BMIvarName = QStringLiteral("v%1").arg(handle);
    v->BMIvarType = BmiTypeU16;
    v->BMIvarReadLevel = 0;
    colSetup->Add(v, v->Key());
    return v;
}

} // namespace tarvo::test

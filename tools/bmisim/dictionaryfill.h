#pragma once
// Fills simulated BMIs from the program's variable dictionary, so that a
// demonstration bench answers every row a page lists and refuses a write
// exactly as a BMI at the granted level would.

#include "bmisim/simbmi.h"

#include <vector>

namespace tarvo::bmisim {

// Gives every BMI each dictionary variable (and each part of a composite)
// that it does not have yet: the dictionary's type, its lowest read and write
// levels over the lists that name it (-1 where no list allows it), and a
// value within the variable's range and type; the upper-byte handles of
// newer software come with their variables. Variables a BMI already has
// stay as they are. Uses the dictionary already built, or builds it for the
// call and releases it again.
void AddDictionaryVariables(std::vector<SimBmi> &bmis);

} // namespace tarvo::bmisim

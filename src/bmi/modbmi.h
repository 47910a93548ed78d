#pragma once
// The whole BMI protocol in one include.

#include "bmi/bmibatch.h"
#include "bmi/bmicommands.h"
#include "bmi/bmiidentity.h"
#include "bmi/bmivaraccess.h"

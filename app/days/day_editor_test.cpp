#include "app/days/day_editor.h"

#include <gtest/gtest.h>

#include "app/days/daily_record.h"

#include <gtest/gtest.h>

#pragma once

#include "platform/Com.h"

// The result check: a failed code asks "HRCHECK: " whether to terminate (raise
// EOleException), continue, or debug and then continue.
void OleResultCheck(HRESULT hr, const char* call, const char* file, int line);

// The assertion check: a false condition asks "_ASSERTE: " the same question.
void OleAssertCheck(bool condition, const char* expression, const char* file, int line);

#define OLE_ASSERT_CHECK(condition) OleAssertCheck((condition), #condition, __FILE__, __LINE__)

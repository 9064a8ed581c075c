#pragma once

// Windows' MulDiv: a × b / c rounded to the nearest integer, halves away from zero, computed
// without overflow in between.
int MulDiv(int a, int b, int c);

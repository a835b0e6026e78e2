/* The shared library the lazy library tests open at their first call: every
 * kind of argument a call carries (in registers and on the stack, a variadic
 * one), and how often the library was set up. */
#include <stdarg.h>

static int setUps = 0;

__attribute__((constructor)) static void lazyFixtureSetUp(void) { ++setUps; }

int auren_lazy_fixture_set_ups(void) { return setUps; }

/* Seven whole numbers (the seventh on the stack), nine doubles (the ninth on
 * the stack) and a float, each weighed by its place. */
double auren_lazy_fixture_mix(long a1, long a2, long a3, long a4, long a5, long a6, long a7, double d1, double d2,
                              double d3, double d4, double d5, double d6, double d7, double d8, double d9, float f) {
    return (double)(a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7) +
           (d1 + 2 * d2 + 3 * d3 + 4 * d4 + 5 * d5 + 6 * d6 + 7 * d7 + 8 * d8 + 9 * d9) / 1000 + (double)f / 1000000;
}

/* The sum of `count` doubles, each weighed by its place. */
double auren_lazy_fixture_sum(int count, ...) {
    va_list values;
    va_start(values, count);
    double sum = 0;
    for (int index = 0; index < count; ++index) sum += (index + 1) * va_arg(values, double);
    va_end(values);
    return sum;
}

long auren_lazy_fixture_twice(long value) { return 2 * value; }

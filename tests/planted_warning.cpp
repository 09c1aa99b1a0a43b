// SPDX-License-Identifier: MIT
//
// Planted warnings, one for each flag of the project's warning set, chosen by the macro
// DOVINTU_PLANT_<flag>: each is of a kind that g++ and clang report under that flag and not
// without it. The tests warnings_as_errors.<flag>.<target> build this file with a target's options
// and pass only when the build stops with -Werror's report of it.
#if defined(DOVINTU_PLANT_Wall)
int dovintu_planted_warning() {
  int unused = 0;  // -Wunused-variable
  return 0;
}
#elif defined(DOVINTU_PLANT_Wextra)
const int dovintu_planted_warning() { return 0; }  // -Wignored-qualifiers
#elif defined(DOVINTU_PLANT_Wpedantic)
struct DovintuPlanted {
  int count;
  char tail[0];  // a zero-size array, GCC's -Wpedantic, clang's -Wzero-length-array
};
int dovintu_planted_warning() { return sizeof(DovintuPlanted); }
#else
#error "define DOVINTU_PLANT_<flag>"
#endif

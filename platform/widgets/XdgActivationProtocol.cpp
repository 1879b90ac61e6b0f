// The protocol's interface tables, as wayland-scanner writes them (in C). Built here as C++:
// the header's extern "C" declarations come first, so the tables keep the C names and the
// linkage that the header's inline functions refer to; the tables' own visibility mark repeats
// what the declarations already gave them.
#pragma GCC diagnostic ignored "-Wattributes"
extern "C" {
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-activation-v1-tables.inc"
}

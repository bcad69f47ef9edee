// Built only by the layers test: a file of the control point's rules library. PROBE_HEADER is
// either a header of a library the rules link (it must compile) or the form's widget header (it
// must not: the rules library does not see the widget libraries' include folders).
#include PROBE_HEADER

int layersProbe() { return 0; }

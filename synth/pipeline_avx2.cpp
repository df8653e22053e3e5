// The pipelined step kernel compiled for AVX2 and FMA: vectors of 4 doubles,
// the chains of four vectors side by side (measured against two and three:
// the few spills of 16 registers cost less than the latency left uncovered).
// Rows 0 to 3 run as a loop, the groups written out: measured against both
// written out (the time step then overflows the instruction cache) and both
// as loops (the addresses then take registers the chains need).
#define ZELVANOR_KERNEL_NS avx2
#define ZELVANOR_KERNEL_LANES 4
#define ZELVANOR_KERNEL_GROUP 4
#define ZELVANOR_KERNEL_UNROLL_ROWS 1
#define ZELVANOR_KERNEL_UNROLL_GROUPS 16
#include "synth/pipeline_kernel.h"

// The pipelined step kernel compiled for AVX2 and FMA: vectors of 4 doubles,
// the chains of four vectors side by side (measured against two and three:
// the few spills of 16 registers cost less than the latency left uncovered).
#define ZELVANOR_KERNEL_NS avx2
#define ZELVANOR_KERNEL_LANES 4
#define ZELVANOR_KERNEL_GROUP 4
#include "synth/pipeline_kernel.h"

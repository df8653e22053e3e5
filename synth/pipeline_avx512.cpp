// The pipelined step kernel compiled for AVX-512: vectors of 8 doubles. The
// whole time step written out fits the instruction cache, and measured
// faster than with either loop kept.
#define ZELVANOR_KERNEL_NS avx512
#define ZELVANOR_KERNEL_LANES 8
#define ZELVANOR_KERNEL_GROUP 4
#define ZELVANOR_KERNEL_UNROLL_ROWS 4
#define ZELVANOR_KERNEL_UNROLL_GROUPS 16
#include "synth/pipeline_kernel.h"

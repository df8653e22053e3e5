// The pipelined step kernel compiled for AVX-512: vectors of 8 doubles.
#define ZELVANOR_KERNEL_NS avx512
#define ZELVANOR_KERNEL_LANES 8
#define ZELVANOR_KERNEL_GROUP 4
#include "synth/pipeline_kernel.h"

// The pipelined step kernel compiled for the avx512 instruction set.
#define ZELVANOR_KERNEL_NS avx512
#include "synth/pipeline_kernel.h"

// The pipelined step kernel compiled for the avx2 instruction set.
#define ZELVANOR_KERNEL_NS avx2
#include "synth/pipeline_kernel.h"

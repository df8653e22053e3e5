// The pipelined step kernel for any CPU (the compiler's baseline instruction
// set): vectors of 2 doubles. SSE2 on x86-64 runs the chains of two vectors
// side by side (three or four spill its 16 registers, and measure slower);
// NEON on aarch64 has 32 registers, room for four (chosen by that count: no
// ARM machine here to measure on, and timings under qemu say nothing).
#define ZELVANOR_KERNEL_NS portable
#define ZELVANOR_KERNEL_LANES 2
#if defined(__aarch64__)
#define ZELVANOR_KERNEL_GROUP 4
#else
#define ZELVANOR_KERNEL_GROUP 2
#endif
#include "synth/pipeline_kernel.h"

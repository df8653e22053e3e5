// The pipelined step kernel for any CPU (the compiler's baseline instruction
// set): vectors of 2 doubles. SSE2 on x86-64 runs the chains of two vectors
// side by side (three or four spill its 16 registers, and measure slower);
// NEON on aarch64 has 32 registers, room for four (chosen by that count: no
// ARM machine here to measure on, and timings under qemu say nothing). Rows
// and groups both run as loops: 28 vectors written out in full are 67 KB of
// code per time step, and SSE2 ran 1.6 times faster as loops.
#define ZELVANOR_KERNEL_NS portable
#define ZELVANOR_KERNEL_LANES 2
#if defined(__aarch64__)
#define ZELVANOR_KERNEL_GROUP 4
#else
#define ZELVANOR_KERNEL_GROUP 2
#endif
#define ZELVANOR_KERNEL_UNROLL_ROWS 1
#define ZELVANOR_KERNEL_UNROLL_GROUPS 1
#include "synth/pipeline_kernel.h"

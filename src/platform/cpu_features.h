// The processor's instruction sets that the checksum code may use, asked of the processor itself
// on first use (no start-up constructor), each answer kept for the rest of the run.
#pragma once

namespace vexa::platform {

// Carry-less multiplication and SSE4.1: 128-bit folding.
bool CpuCanFold();
// AVX-512F and its carry-less multiplication, with the 512-bit state enabled by the system.
bool CpuCanFoldWide();

}  // namespace vexa::platform

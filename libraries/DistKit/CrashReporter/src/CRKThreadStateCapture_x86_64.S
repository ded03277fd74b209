// crk_async_thread_state_current and unwind_tester for x86-64.
#if defined(__x86_64__)

    .text

// crk_error_t crk_async_thread_state_current(callback (rdi), context (rsi))
// Records the 21 registers in register-number order (rip, rbp, rsp, rax, rbx, rcx, rdx, rdi,
// rsi, r8-r15, rflags, cs, fs, gs) as they are at the call: rip is the return address, rsp the
// caller's stack pointer before the call, rbp the caller's; rflags and the segments are 0.
    .globl crk_async_thread_state_current
    .type crk_async_thread_state_current, @function
crk_async_thread_state_current:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    subq $176, %rsp
    movq %rax, 24(%rsp)
    movq 8(%rbp), %rax
    movq %rax, 0(%rsp)
    movq 0(%rbp), %rax
    movq %rax, 8(%rsp)
    leaq 16(%rbp), %rax
    movq %rax, 16(%rsp)
    movq %rbx, 32(%rsp)
    movq %rcx, 40(%rsp)
    movq %rdx, 48(%rsp)
    movq %rdi, 56(%rsp)
    movq %rsi, 64(%rsp)
    movq %r8, 72(%rsp)
    movq %r9, 80(%rsp)
    movq %r10, 88(%rsp)
    movq %r11, 96(%rsp)
    movq %r12, 104(%rsp)
    movq %r13, 112(%rsp)
    movq %r14, 120(%rsp)
    movq %r15, 128(%rsp)
    movq $0, 136(%rsp)
    movq $0, 144(%rsp)
    movq $0, 152(%rsp)
    movq $0, 160(%rsp)
    movq %rsi, %rdx
    movq %rdi, %rsi
    movq %rsp, %rdi
    call crk_async_thread_state_current_finish@PLT
    leave
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size crk_async_thread_state_current, .-crk_async_thread_state_current

// uint32_t unwind_tester(function (rdi), frame_address (rsi))
// Patterns: 0x5AFE000000000000 + n * 0x100000001 for register number n.
    .globl unwind_tester
    .type unwind_tester, @function
unwind_tester:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    pushq %rbx
    .cfi_offset %rbx, -24
    pushq %r12
    .cfi_offset %r12, -32
    pushq %r13
    .cfi_offset %r13, -40
    pushq %r14
    .cfi_offset %r14, -48
    pushq %r15
    .cfi_offset %r15, -56
    subq $8, %rsp
    movq %rbp, (%rsi)
    movq %rdi, %rax
    movq %rsi, %rdi
    movabsq $0x5AFE000400000004, %rbx
    movabsq $0x5AFE000D0000000D, %r12
    movabsq $0x5AFE000E0000000E, %r13
    movabsq $0x5AFE000F0000000F, %r14
    movabsq $0x5AFE001000000010, %r15
    call *%rax
    movabsq $0x5AFE000400000004, %rax
    cmpq %rax, %rbx
    jne 4f
    movabsq $0x5AFE000D0000000D, %rax
    cmpq %rax, %r12
    jne 13f
    movabsq $0x5AFE000E0000000E, %rax
    cmpq %rax, %r13
    jne 14f
    movabsq $0x5AFE000F0000000F, %rax
    cmpq %rax, %r14
    jne 15f
    movabsq $0x5AFE001000000010, %rax
    cmpq %rax, %r15
    jne 16f
    xorl %eax, %eax
    jmp 1f
4:  movl $4, %eax
    jmp 1f
13: movl $13, %eax
    jmp 1f
14: movl $14, %eax
    jmp 1f
15: movl $15, %eax
    jmp 1f
16: movl $16, %eax
1:  addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size unwind_tester, .-unwind_tester

#endif

    .section .note.GNU-stack,"",@progbits

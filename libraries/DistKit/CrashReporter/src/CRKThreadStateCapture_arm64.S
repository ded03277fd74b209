// crk_async_thread_state_current and unwind_tester for 64-bit ARM.
#if defined(__aarch64__)

    .text

// crk_error_t crk_async_thread_state_current(callback (x0), context (x1))
// Records x0-x28 as they are at the call, fp (the caller's), lr, sp (the caller's at the call)
// and pc (the return address of this call), then calls crk_async_thread_state_current_finish.
    .globl crk_async_thread_state_current
    .type crk_async_thread_state_current, %function
crk_async_thread_state_current:
    .cfi_startproc
    stp x29, x30, [sp, #-16]!
    .cfi_def_cfa_offset 16
    .cfi_offset x29, -16
    .cfi_offset x30, -8
    mov x29, sp
    .cfi_def_cfa_register x29
    sub sp, sp, #272
    stp x0, x1, [sp, #0]
    stp x2, x3, [sp, #16]
    stp x4, x5, [sp, #32]
    stp x6, x7, [sp, #48]
    stp x8, x9, [sp, #64]
    stp x10, x11, [sp, #80]
    stp x12, x13, [sp, #96]
    stp x14, x15, [sp, #112]
    stp x16, x17, [sp, #128]
    stp x18, x19, [sp, #144]
    stp x20, x21, [sp, #160]
    stp x22, x23, [sp, #176]
    stp x24, x25, [sp, #192]
    stp x26, x27, [sp, #208]
    str x28, [sp, #224]
    ldr x9, [x29]
    str x9, [sp, #232]
    str x30, [sp, #240]
    add x9, x29, #16
    str x9, [sp, #248]
    str x30, [sp, #256]
    mov x2, x1
    mov x1, x0
    mov x0, sp
    bl crk_async_thread_state_current_finish
    mov sp, x29
    ldp x29, x30, [sp], #16
    .cfi_def_cfa sp, 0
    ret
    .cfi_endproc
    .size crk_async_thread_state_current, .-crk_async_thread_state_current

// uint32_t unwind_tester(function (x0), frame_address (x1))
// Patterns: 0x5AFE000000000000 + n * 0x100000001 for register number n (x19 is 22).
    .globl unwind_tester
    .type unwind_tester, %function
unwind_tester:
    .cfi_startproc
    stp x29, x30, [sp, #-96]!
    .cfi_def_cfa_offset 96
    .cfi_offset x29, -96
    .cfi_offset x30, -88
    mov x29, sp
    .cfi_def_cfa_register x29
    stp x19, x20, [sp, #16]
    .cfi_offset x19, -80
    .cfi_offset x20, -72
    stp x21, x22, [sp, #32]
    .cfi_offset x21, -64
    .cfi_offset x22, -56
    stp x23, x24, [sp, #48]
    .cfi_offset x23, -48
    .cfi_offset x24, -40
    stp x25, x26, [sp, #64]
    .cfi_offset x25, -32
    .cfi_offset x26, -24
    stp x27, x28, [sp, #80]
    .cfi_offset x27, -16
    .cfi_offset x28, -8
    str x29, [x1]
    mov x9, x0
    mov x0, x1
    ldr x19, =0x5AFE001600000016
    ldr x20, =0x5AFE001700000017
    ldr x21, =0x5AFE001800000018
    ldr x22, =0x5AFE001900000019
    ldr x23, =0x5AFE001A0000001A
    ldr x24, =0x5AFE001B0000001B
    ldr x25, =0x5AFE001C0000001C
    ldr x26, =0x5AFE001D0000001D
    ldr x27, =0x5AFE001E0000001E
    ldr x28, =0x5AFE001F0000001F
    blr x9
    mov w0, #22
    ldr x10, =0x5AFE001600000016
    cmp x19, x10
    b.ne 1f
    mov w0, #23
    ldr x10, =0x5AFE001700000017
    cmp x20, x10
    b.ne 1f
    mov w0, #24
    ldr x10, =0x5AFE001800000018
    cmp x21, x10
    b.ne 1f
    mov w0, #25
    ldr x10, =0x5AFE001900000019
    cmp x22, x10
    b.ne 1f
    mov w0, #26
    ldr x10, =0x5AFE001A0000001A
    cmp x23, x10
    b.ne 1f
    mov w0, #27
    ldr x10, =0x5AFE001B0000001B
    cmp x24, x10
    b.ne 1f
    mov w0, #28
    ldr x10, =0x5AFE001C0000001C
    cmp x25, x10
    b.ne 1f
    mov w0, #29
    ldr x10, =0x5AFE001D0000001D
    cmp x26, x10
    b.ne 1f
    mov w0, #30
    ldr x10, =0x5AFE001E0000001E
    cmp x27, x10
    b.ne 1f
    mov w0, #31
    ldr x10, =0x5AFE001F0000001F
    cmp x28, x10
    b.ne 1f
    mov w0, #0
1:  ldp x19, x20, [sp, #16]
    ldp x21, x22, [sp, #32]
    ldp x23, x24, [sp, #48]
    ldp x25, x26, [sp, #64]
    ldp x27, x28, [sp, #80]
    ldp x29, x30, [sp], #96
    .cfi_def_cfa sp, 0
    ret
    .ltorg
    .cfi_endproc
    .size unwind_tester, .-unwind_tester

#endif

    .section .note.GNU-stack,"",%progbits

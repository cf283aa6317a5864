// Embeds the network file named by the build into read-only data.
#define VELKOR_STR2(x) #x
#define VELKOR_STR(x) VELKOR_STR2(x)
__asm__(".section .rdata,\"dr\"\n"
        ".balign 64\n"
        ".global velkor_net_data\n"
        "velkor_net_data:\n"
        ".incbin \"" VELKOR_STR(VELKOR_NET_FILE) "\"\n"
        ".text\n");

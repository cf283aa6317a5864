/* fathom-table-layout: runs the Syzygy kit's own table loader (Fathom, compiled here
 * from its source) on one table of a folder and prints the offset just past the last
 * data block the loader places: the length the loader takes the file to have. The
 * header-size tests compare the file check's reading of the same header with it.
 *
 * Usage: fathom-table-layout FOLDER MATERIAL wdl|dtz   (MATERIAL as "KRPvKP")
 * Prints the offset and exits 0; exits 1 when the loader does not take the table. */
#include "tbprobe.c"

static size_t sub_table_end(const uint8_t* base, const struct PairsData* d)
{
    size_t end = (size_t)(d->data - base);
    if (d->idxBits) {
        /* The sub-table's header: its block count sits four bytes in, before the
         * length offsets the loader keeps a pointer to. */
        const uint8_t* header = (const uint8_t*)(d->offset + d->minLen) - 10;
        end += (size_t)read_le_u32((uint8_t*)header + 4) << d->blockSize;
    }
    return end;
}

int main(int argc, char** argv)
{
    if (argc != 4 || !tb_init(argv[1]))
        return 2;
    const int type = strcmp(argv[3], "dtz") == 0 ? DTZ : WDL;
    struct BaseEntry* be = NULL;
    if (tbNumPiece == 1 && tbNumPawn == 0)
        be = &pieceEntry[0].be;
    else if (tbNumPawn == 1 && tbNumPiece == 0)
        be = &pawnEntry[0].be;
    if (!be || (type == DTZ && !be->hasDtz) || !init_table(be, argv[2], type))
        return 1;
    const uint8_t* base = be->data[type];
    const bool split = type != DTZ && (base[4] & 0x01);
    const int num = num_tables(be, type);
    struct EncInfo* ei = first_ei(be, type);
    size_t end = 0;
    for (int t = 0; t < num; t++) {
        size_t e = sub_table_end(base, ei[t].precomp);
        if (e > end)
            end = e;
        if (split) {
            e = sub_table_end(base, ei[num + t].precomp);
            if (e > end)
                end = e;
        }
    }
    printf("%llu\n", (unsigned long long)end);
    return 0;
}

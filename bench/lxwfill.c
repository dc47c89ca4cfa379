/* libxlsxwriter alone in constant-memory mode: ROWS cells of one text down column A. */
#include <stdio.h>
#include <stdlib.h>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: lxwfill PATH ROWS TEXT\n");
        return 2;
    }
    lxw_workbook_options options = {.constant_memory = LXW_TRUE};
    lxw_workbook* workbook = workbook_new_opt(argv[1], &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, NULL);
    const long rows = atol(argv[2]);
    for (long r = 0; r < rows; ++r)
        worksheet_write_string(sheet, (lxw_row_t)r, 0, argv[3], NULL);
    return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}

// SPDX-License-Identifier: MIT
/* A small GTK program that offers one file for dragging, for the web view's drag tests: a
 * window titled "drag source" filled by a button that drags the file named on the command
 * line as text/uri-list. It prints "ready" once its window is mapped. */
#include <gtk/gtk.h>
#include <stdio.h>

static char *uri;

static void on_drag_data_get(GtkWidget *widget, GdkDragContext *context,
                             GtkSelectionData *data, guint info, guint time, gpointer user) {
  (void)widget; (void)context; (void)info; (void)time; (void)user;
  gchar *uris[] = {uri, NULL};
  gtk_selection_data_set_uris(data, uris);
}

static gboolean on_mapped(GtkWidget *widget, GdkEvent *event, gpointer user) {
  (void)widget; (void)event; (void)user;
  printf("ready\n");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  uri = g_filename_to_uri(argv[1], NULL, NULL);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget *button = gtk_button_new_with_label("drag me");
  GtkTargetEntry target = {"text/uri-list", 0, 0};
  gtk_drag_source_set(button, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(button, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
  gtk_container_add(GTK_CONTAINER(window), button);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

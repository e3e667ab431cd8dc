// Lists the menus of an LV2 plug-in's parameters as an LV2 host reads them, through lilv: for
// every parameter the plug-in declares writable, its label, range and menu entries by value.
// Usage: handpan-lv2-menulist <bundle folder> <plug-in URI>
// Output, one line each: `parameter <URI> minimum <n> maximum <n> label <text>`, then
// `  <value> <label>` per menu entry in ascending value.

#include <lilv/lilv.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The first three are prefixes to which a term such as "label" is appended; patchWritable is a
// complete URI.
constexpr const char* lv2Core = "http://lv2plug.in/ns/lv2core#";
constexpr const char* rdfs = "http://www.w3.org/2000/01/rdf-schema#";
constexpr const char* rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr const char* patchWritable = "http://lv2plug.in/ns/ext/patch#writable";

/** One URI node, freed with the reader. */
struct Uris
{
    // The world is borrowed and must outlive this object, whose destructor frees the nodes made in
    // it.
    explicit Uris (LilvWorld* w) : world (w) {}
    ~Uris()
    {
        for (auto* node : nodes)
            lilv_node_free (node);
    }
    const LilvNode* get (const std::string& uri)
    {
        // Each call makes a new node, even for a URI asked for before. The caller must not free
        // it; it stays valid until this object is destroyed.
        nodes.push_back (lilv_new_uri (world, uri.c_str()));
        return nodes.back();
    }

    LilvWorld* world;
    std::vector<LilvNode*> nodes;
};

// The first matching object as a string, or an empty string when there is none. The characters are
// copied before the node, which the caller of lilv_world_get owns, is freed.
std::string text (LilvWorld* world, const LilvNode* subject, const LilvNode* predicate)
{
    LilvNode* node = lilv_world_get (world, subject, predicate, nullptr);
    std::string result = node != nullptr ? lilv_node_as_string (node) : "";
    lilv_node_free (node);
    return result;
}

// Accepts float and integer literals alike. Otherwise it returns false and leaves value untouched,
// so the caller's initial value stands.
bool number (LilvWorld* world, const LilvNode* subject, const LilvNode* predicate, double& value)
{
    LilvNode* node = lilv_world_get (world, subject, predicate, nullptr);
    const bool found = node != nullptr && (lilv_node_is_float (node) || lilv_node_is_int (node));
    if (found)
        value = lilv_node_as_float (node);
    lilv_node_free (node);
    return found;
}
} // namespace

// Loads one bundle, finds the plug-in in it and prints its writable parameters. Returns 2 for a
// wrong argument count, and 1 when the bundle lacks the plug-in or a menu entry has no numeric
// value; in the latter case the listing still runs to its end.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "Usage: handpan-lv2-menulist <bundle folder> <plug-in URI>\n");
        return 2;
    }

    LilvWorld* world = lilv_world_new();
    int status = 0;
    {
        // The inner scope destroys uris, and with it the nodes, before lilv_world_free takes the
        // world away.
        Uris uris (world);
        std::string folder = argv[1];
        // A bundle URI has to end in a slash, since the file names inside it are resolved against
        // it: /a/b.lv2 becomes /a/b.lv2/.
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, folder.c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        const LilvNode* pluginUri = uris.get (argv[2]);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
        if (plugin == nullptr)
        {
            std::fprintf (stderr, "The bundle %s holds no plug-in %s.\n", argv[1], argv[2]);
            status = 1;
        }
        else
        {
            // The parameters may be described in files that the plug-in only links to; this loads
            // them before the queries.
            lilv_world_load_resource (world, pluginUri);
            LilvNodes* parameters =
                lilv_world_find_nodes (world, pluginUri, uris.get (patchWritable), nullptr);
            LILV_FOREACH (nodes, i, parameters)
            {
                const LilvNode* parameter = lilv_nodes_get (parameters, i);
                // A missing bound is printed as 0, because the results of number() are not checked
                // here.
                double minimum = 0.0, maximum = 0.0;
                number (world, parameter, uris.get (std::string (lv2Core) + "minimum"), minimum);
                number (world, parameter, uris.get (std::string (lv2Core) + "maximum"), maximum);
                std::printf ("parameter %s minimum %g maximum %g label %s\n", lilv_node_as_uri (parameter),
                             minimum, maximum,
                             text (world, parameter, uris.get (std::string (rdfs) + "label")).c_str());

                std::vector<std::pair<double, std::string>> entries;
                LilvNodes* points = lilv_world_find_nodes (
                    world, parameter, uris.get (std::string (lv2Core) + "scalePoint"), nullptr);
                LILV_FOREACH (nodes, p, points)
                {
                    const LilvNode* point = lilv_nodes_get (points, p);
                    double value = 0.0;
                    if (!number (world, point, uris.get (std::string (rdf) + "value"), value))
                        status = 1;
                    entries.emplace_back (value,
                                          text (world, point, uris.get (std::string (rdfs) + "label")));
                }
                lilv_nodes_free (points);
                // lilv's order need not follow the values. Pairs sort by value, then by label: (1,
                // b), (0, c), (1, a) come out as 0 c, 1 a, 1 b.
                std::sort (entries.begin(), entries.end());
                for (const auto& entry : entries)
                    std::printf ("  %g %s\n", entry.first, entry.second.c_str());
            }
            // Freed only after the loop, as each parameter points into this collection.
            lilv_nodes_free (parameters);
        }
    }
    lilv_world_free (world);
    return status;
}

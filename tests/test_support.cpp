#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "runtime/stops.h"
#include "runtime/units.h"

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "veldarin-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void TempDir::write(std::string_view rel, std::string_view bytes) const {
    const fs::path p = file(rel);
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(std::string_view rel) const { return read_file(file(rel)); }

bool TempDir::exists(std::string_view rel) const { return fs::exists(file(rel)); }

void TempDir::mkdir(std::string_view rel) const { fs::create_directories(file(rel)); }

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

RunResult run_captured(const std::function<void()>& body, std::string_view input, const std::string& workdir) {
    std::istringstream in{std::string(input)};
    std::ostringstream out, err;
    rt::io_start(in, out, err, workdir);
    RunResult r;
    r.status = rt::run_program(body);
    r.out = out.str();
    r.err = err.str();
    rt::io_start(std::cin, std::cout, std::cerr);  // the captured streams end here
    return r;
}

std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string s;
    for (auto l : lines) {
        s.append(l);
        s.append("\r\n");
    }
    return s;
}

}  // namespace testing_support

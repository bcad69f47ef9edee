/*
 * Builds the accounts of a new plant: newPlantCredentials takes each password from the options or,
 * when that is empty, from randomPassword, fixes company 1, then checks the name and both
 * passwords with checkUserName and checkPassword, which throw std::runtime_error at the first
 * failure; connectionText renders the result as CR LF parameter lines.
 */
#include "plant/plant.h"

#include <cctype>
#include <random>
#include <stdexcept>

namespace plant {

std::string randomPassword() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device rd;
    // sizeof counts the closing NUL, so the last index drawn is sizeof - 2 and the NUL is never
    // picked.
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::string s;
    for (int i = 0; i < 24; ++i) s += alphabet[pick(rd)];
    return s;
}

void checkUserName(const std::string& user) {
    bool ok = !user.empty() && user.size() <= 30 && std::isalpha(static_cast<unsigned char>(user[0]));
    // ok is only ANDed inside the loop, so an empty, over-long or digit-led name such as "1ABC"
    // stays rejected.
    for (char c : user) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#');
    if (!ok) throw std::runtime_error("Nome de usuário inválido: " + user);
}

void checkPassword(const std::string& password, const char* what) {
    bool ok = !password.empty() && password.size() <= 30;
    // After the cast, bytes 128 and above pass; only the double quote and bytes 0 to 31 are
    // refused.
    for (char c : password) ok = ok && c != '"' && static_cast<unsigned char>(c) >= 32;
    if (!ok) throw std::runtime_error(std::string("Senha inválida para ") + what);
}

std::string PlantCredentials::connectionText() const {
    return "SERVER NAME=" + file + "\r\nUSER NAME=" + user + "\r\nPASSWORD=" + password +
           "\r\nDEFAULT COMPANY=" + std::to_string(defaultCompany) + "\r\nROLE PASSWORD=" + rolePassword + "\r\n";
}

PlantCredentials newPlantCredentials(const std::string& where, const std::string& user, const PlantOptions& options) {
    PlantCredentials creds;
    creds.file = where;
    creds.user = user;
    creds.password = options.password.empty() ? randomPassword() : options.password;
    creds.rolePassword = options.rolePassword.empty() ? randomPassword() : options.rolePassword;
    creds.defaultCompany = 1;
    checkUserName(creds.user);
    checkPassword(creds.password, "o usuário");
    checkPassword(creds.rolePassword, "o papel VALTO_USER");
    return creds;
}

}  // namespace plant

#pragma once

namespace tavrik {

class Connection;

// BEGIN on construction, COMMIT on commit(), ROLLBACK when it goes out of scope
// uncommitted (an exception on its way out). Immediate transactions take the
// write lock at BEGIN, so a write never fails half-way for want of the lock.
class Transaction {
public:
    enum class Kind { deferred, immediate };

    explicit Transaction(Connection& connection, Kind kind = Kind::immediate);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    void commit();
    void rollback();

private:
    Connection& m_connection;
    bool m_open = true;
};

} // namespace tavrik
